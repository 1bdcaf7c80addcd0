// Finding the RemoteAccess installation and loading its configuration: CONFIG.RA and MODEM.RA
// into Kit::config_ra and Kit::modem_ra at start-up, LIMITS.RA afresh whenever the caller's
// security level changes. Each file is looked for in the start directory first, then in the BBS
// system directory.
#pragma once

#include <cstdint>

#include "kit/call/ra_records.h"

namespace kevo {

class Files;
class Kit;

// The kit holds one as Kit::bbs_configuration.
class BbsConfiguration {
 public:
  explicit BbsConfiguration(Kit& kit) : kit_(kit) {}
  BbsConfiguration(const BbsConfiguration&) = delete;
  BbsConfiguration& operator=(const BbsConfiguration&) = delete;

  // Finds CONFIG.RA in the current directory or in the directory named by RA, and loads it. Ends
  // the program with a console line when no usable installation is found.
  void DetectBbs();
  // Loads CONFIG.RA and, for a new enough version, MODEM.RA; sets SystemDirectory from CONFIG.RA
  // and, on a single-line BBS, moves ExitInfoPath into it.
  void LoadRaConfig();
  // Gives the caller the security level and recomputes TimeLimit and DownloadLimit from the best
  // LIMITS.RA record for it: the highest level not above the new one. Without LIMITS.RA only the
  // level changes.
  void ApplySecurityLevel(std::uint16_t level);

  bool BbsDetected = false;  // the outcome of DetectBbs
  bool ConfigRead = false;   // CONFIG.RA was opened and read

 private:
  void LoadModemRa();

  Kit& kit_;
};

}  // namespace kevo
