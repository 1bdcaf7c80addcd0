// A remote call on COM1 of node 1 that the kit has taken over, for tests of what acts in the middle
// of a call: the caller's record written to node1/EXITINFO.BBS and read from there, the link open,
// the status page of the record shown and the call monitor run once.
#pragma once

#include <algorithm>
#include <string>

#include "kit/call/bbs_fixture.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/control/call_watch.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"

namespace kevo {

class TakenCallFixture : public BbsFixture {
 protected:
  TakenCallFixture() {
    record.SetUserName("Jane Caller");
    record.SetBaudRate(2400);
    record.SetTimeLimit(30);
    kit.state.KitStarted = true;
    kit.state.ComPortNumber = 1;
  }

  // Takes the call over with the record as the test has set it up.
  void TakeCall() {
    WriteStart("EXITINFO.BBS", ImageBytes(record));
    kit.drop_files.ExitInfoPath = fake.directory.Path("node1/EXITINFO.BBS");
    kit.drop_files.LoadExitInfo();
    kit.state.LocalCall = kit.exit_info.BaudRate() == 0;
    kit.fossil.SelectPort(kit.exit_info.UserName());
    kit.status_line.ShowStatusPage(kit.exit_info.StatusLinePage() + kRedrawStatusPage);
    kit.call_watch.CallMonitor();
    link.events.clear();
  }

  // The record as EXITINFO.BBS holds it now.
  ExitInfo OnDisk() {
    ExitInfo written;
    const std::string bytes = ReadStart("EXITINFO.BBS");
    std::copy_n(bytes.begin(), std::min(bytes.size(), written.Bytes().size()),
                written.Bytes().begin());
    return written;
  }

  ExitInfo record;
  FakeCallerLink& link = fake.links.Add(0);
};

}  // namespace kevo
