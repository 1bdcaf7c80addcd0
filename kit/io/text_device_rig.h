// A kit on fake ports with the text device installed as standard output, the caller on a fake
// link at COM1 and a temporary directory for the BBS's files: the whole output chain as the door
// uses it.
#pragma once

#include <string>
#include <utility>

#include "kit/call/ra_records.h"
#include "kit/io/screen_rig.h"
#include "kit/io/text_device.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {

struct DeviceRig : ScreenRig {
  explicit DeviceRig(Caller caller = Caller::kAnsi) : ScreenRig(caller) {
    kit.exit_info.SetTimeLimit(60);
    kit.state.StartDirectory = directory.path() + "/";
    kit.state.SystemDirectory = directory.path() + "/system/";
    kit.config_ra.SetMessageBasePath(directory.Path("msgbase"));
    kit.standard_output = &kit.text_device;
  }

  // The local screen as the sysop's console last showed it.
  const ScreenGrid& Presented() const { return console.grid; }

  TempDirectory directory;
};

}  // namespace kevo
