#include "kit/kit.h"

#include <string>

#include "kit/call/bbs_configuration.h"
#include "kit/call/display_files.h"
#include "kit/call/door_kit.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/node_files.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/ansi_display.h"
#include "kit/io/avatar_filter.h"
#include "kit/io/fossil.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "platform/console/plain_console.h"

namespace kevo {

struct Kit::Families {
  explicit Families(Kit& kit)
      : drop_files(kit),
        bbs_configuration(kit),
        language(kit),
        node_files(kit),
        status_line(kit),
        keys(kit),
        fossil(kit, keys),
        screen(kit),
        text_device(kit),
        avatar_filter(screen, fossil, text_device),
        ansi_display(screen),
        macros(kit),
        call_watch(kit),
        display_files(kit),
        door_kit(kit) {}

  ExitInfo exit_info;
  ConfigRa config_ra;
  ModemRa modem_ra;
  DropFiles drop_files;
  BbsConfiguration bbs_configuration;
  Language language;
  NodeFiles node_files;
  StatusLine status_line;
  KeyInput keys;  // before the Fossil that it is the line wait of
  Fossil fossil;
  Screen screen;
  KitTextDevice text_device;  // before the stage that heads its chain
  AvatarFilterStage avatar_filter;
  AnsiDisplayStage ansi_display;
  MacroCodes macros;
  CallWatch call_watch;
  DisplayFiles display_files;
  DoorKit door_kit;
};

Kit::Kit(Ports ports)
    : ports(ports),
      families_(std::make_unique<Families>(*this)),
      exit_info(families_->exit_info),
      config_ra(families_->config_ra),
      modem_ra(families_->modem_ra),
      drop_files(families_->drop_files),
      bbs_configuration(families_->bbs_configuration),
      language(families_->language),
      node_files(families_->node_files),
      status_line(families_->status_line),
      fossil(families_->fossil),
      screen(families_->screen),
      avatar_filter(families_->avatar_filter),
      ansi_display(families_->ansi_display),
      macros(families_->macros),
      text_device(families_->text_device),
      keys(families_->keys),
      call_watch(families_->call_watch),
      display_files(families_->display_files),
      door_kit(families_->door_kit) {}

// Defined here because the unique_ptr can delete Families only where the type is complete.
Kit::~Kit() = default;

void Kit::Write(std::string_view text) {
  if (standard_output != nullptr) {
    standard_output->Write(text);
  } else {
    WritePlainConsole(text);
  }
}

void Kit::WriteLine(std::string_view text) {
  // Joined first, so that the text and its line end go out in a single Write.
  Write(std::string(text) + "\r\n");
}

}  // namespace kevo
