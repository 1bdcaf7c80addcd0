/*
 * Drives the expansion, the splitting and the whole RunExternal sequence against fakes of the
 * processes, the link, the console, the clock and the environment. A test sets up record before
 * Start, which writes it to disk and loads it into the kit; later changes go to kit.exit_info. The
 * processes.program callback plays the external program, so checks inside it see the state during
 * the run, and checks after RunExternal see what the door got back. TakeCall empties link.events,
 * so the list holds just what happened to the port afterwards.
 */
#include "kit/call/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/call/node_files.h"
#include "kit/call/ra_records.h"
#include "kit/call/taken_call_fixture.h"
#include "kit/call/user_on_record.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/io/macro_codes.h"

namespace kevo {
namespace {

using Words = std::vector<std::string>;

// The door runs in another directory than the start directory, with status page 1 shown.
class ShellTest : public TakenCallFixture {
 protected:
  ShellTest() {
    fake.directory.MakeDirectory("elsewhere");
    record.SetUserLocation("Springfield");
    record.SetStatusLinePage(1);
    // The number expected later in link_descriptors.
    link.input_descriptor = 9;
  }

  // Returns void because ASSERT_EQ needs it. The directory changes only after the call is taken,
  // so a run has to leave "elsewhere" and come back to it.
  void Start() {
    TakeCall();
    ASSERT_EQ(fake.files.ChangeDirectory(fake.directory.Path("elsewhere")), 0);
  }

  // The caller's entry in USERON.BBS, as line 1 of a one-line BBS.
  void WriteUserOn() {
    // Takes the name from record, so a test that changes the name must do so before this call.
    UserOnBbsRecord entry;
    entry.SetUserName(record.UserName());
    entry.SetLine(1);
    WriteSystem("USERON.BBS", ImageBytes(entry));
  }
  std::string UserOnLocation() {
    UserOnBbsRecord entry;
    const std::string bytes = ReadSystem("USERON.BBS");
    // Copies no more than the file holds; a short file leaves the rest of the entry as
    // constructed.
    std::copy_n(bytes.begin(), std::min(bytes.size(), entry.Bytes().size()), entry.Bytes().begin());
    return entry.UserLocation();
  }

  FakeProcesses& processes = fake.processes;
};

// The 30 for *T and the 2400 for *B come from the fixture's record. "*G*P*R" gives "110": ANSI on,
// COM port 1, record number 0. In "*Z*" the Z is no code and the last star has no letter after it,
// so the line stays whole.
TEST_F(ShellTest, CodesAreReplacedByTheCallsValues) {
  struct Case {
    const char* line;
    const char* name;
    std::uint8_t node;
    const char* expanded;
    bool keep_link, clear_chat;
  } cases[] = {
      {"DOOR.EXE *N *T", "Jane Caller", 2, "DOOR.EXE 2 30", false, false},
      {"*f|*l|*F|*L", "John Smith Jr", 1, "John|Smith Jr|John|Smith Jr", false, false},
      {"*F *L", "Guest", 1, "Guest Guest", false, false},
      {"**N", "Guest", 4, "*4", false, false},  // "**" is no code; the second one starts one
      {"END*", "Guest", 1, "END*", false, false},
      {"*Z*", "Guest", 1, "*Z*", false, false},
      {"*H*B", "Guest", 1, "2400", true, false},
      {"go *#now", "Guest", 1, "go now", false, true},
      {"*!*0*1*a*D*m.", "Guest", 1, ".", false, false},
      {"*G*P*R", "Guest", 1, "110", false, false},
      {"*C /c", "Guest", 1, "/bin/sh /c", false, false},
  };
  fake.environment.Set("COMSPEC", "/bin/sh");
  Start();
  kit.state.UseAnsi = true;
  kit.exit_info.SetUserRecordNumber(0);
  for (const Case& c : cases) {
    // Name and node are set in the kit directly, so one call taken over serves all the cases.
    kit.exit_info.SetUserName(c.name);
    kit.state.NodeNumber = c.node;
    ExpandedCommand expanded = ExpandCommandCodes(kit, c.line);
    EXPECT_EQ(expanded.line, c.expanded) << c.line;
    EXPECT_EQ(expanded.keep_link, c.keep_link) << c.line;
    EXPECT_EQ(expanded.clear_chat, c.clear_chat) << c.line;
  }
}

TEST_F(ShellTest, ValuesAreCutAndNeverScannedAgain) {
  Start();
  kit.exit_info.SetUserRecordNumber(-5);
  // A negative record number comes out as 0.
  EXPECT_EQ(ExpandCommandCodes(kit, "*R").line, "0");
  fake.environment.Set("COMSPEC", "*N*T");
  // The four characters of the value are skipped, and only the "*N" behind them becomes the node
  // number 1.
  EXPECT_EQ(ExpandCommandCodes(kit, "*C*N").line, "*N*T1");
  fake.environment.Set("COMSPEC", std::string(50, 'c'));
  // 40 of the 50 characters go in, and the "!" shows that the text behind the code is kept.
  EXPECT_EQ(ExpandCommandCodes(kit, "*C!").line, std::string(40, 'c') + "!");
  // The line keeps at most 255 characters, also when a value makes it longer.
  EXPECT_EQ(ExpandCommandCodes(kit, std::string(250, 'x') + "*C").line,
            std::string(250, 'x') + "ccccc");
  // Without any code the line is cut as well, before the scan starts.
  EXPECT_EQ(ExpandCommandCodes(kit, std::string(300, 'y')).line, std::string(255, 'y'));
}

// In the second case three leading spaces go, the next space ends "DOOR", and the parameters keep
// their own blanks, " a \t b "; ParameterWords then drops these, the tab included.
TEST_F(ShellTest, TheLineSplitsIntoProgramAndArguments) {
  struct Case {
    const char* line;
    const char* program;
    const char* parameters;
    Words words;
  } cases[] = {
      {"DOOR.EXE 2 30", "DOOR.EXE", "2 30", {"2", "30"}},
      {"   DOOR  a \t b ", "DOOR", " a \t b ", {"a", "b"}},
      {"DOOR", "DOOR", "", {}},
      {"  ", "", "", {}},
      {"", "", "", {}},
  };
  for (const Case& c : cases) {
    CommandSplit split = SplitCommandLine(c.line);
    EXPECT_EQ(split.program, c.program) << c.line;
    EXPECT_EQ(split.parameters, c.parameters) << c.line;
    EXPECT_EQ(ParameterWords(split.parameters), c.words) << c.line;
  }
}

// What the program finds while it runs, and what the door has afterwards.
TEST_F(ShellTest, TheProgramGetsTheCallAndTheDoorTakesItBack) {
  WriteUserOn();
  Start();
  kit.node_files.FindUserOnRecord();
  kit.exit_info.SetUserLocation("Shelbyville");
  kit.exit_info.SetWantsChat(true);
  kit.keys.InactivityTicks = 500;
  // Kept to compare with the status line after the run; the check below makes sure that it is not
  // blank, or the comparison would prove nothing.
  const std::string row24 = fake.console.RowText(24);
  ASSERT_NE(row24, std::string(80, ' '));

  // Called from within Run, when the record is saved, the link closed and the start directory
  // entered.
  processes.program = [&](const ProgramRun&) {
    EXPECT_TRUE(kit.call_watch.TimeFrozen);
    EXPECT_EQ(OnDisk().UserLocation(), "Shelbyville");
    EXPECT_EQ(UserOnLocation(), "Shelbyville");
    EXPECT_EQ(fake.files.CurrentDirectory(), fake.directory.Path("node1"));
    EXPECT_EQ(link.events, Words{"deinit"});
    EXPECT_TRUE(fake.console.suspended);
    EXPECT_EQ(fake.console.RowText(24), std::string(80, ' '));  // the status line is off
    // The program changes the record and takes twenty minutes.
    ExitInfo changed = OnDisk();
    changed.SetTimeLimit(50);
    changed.SetUserLocation("Capital City");
    WriteStart("EXITINFO.BBS", ImageBytes(changed));
    fake.clock.Advance(20 * 60 * 1000);
  };
  RunExternal(kit, "DOOR.EXE *N *T *F");

  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].program, "DOOR.EXE");
  // The codes were filled in before the run, so *T is 30 although the program sets the limit to
  // 50.
  EXPECT_EQ(processes.runs[0].arguments, (Words{"1", "30", "Jane"}));
  EXPECT_EQ(processes.runs[0].link_descriptors, std::vector<int>{9});
  EXPECT_FALSE(processes.runs[0].keep_link);
  // One close before the program and one opening after it.
  EXPECT_EQ(link.events, (Words{"deinit", "init"}));
  EXPECT_FALSE(fake.console.suspended);
  EXPECT_FALSE(kit.call_watch.TimeFrozen);
  EXPECT_EQ(fake.files.CurrentDirectory(), fake.directory.Path("elsewhere"));
  EXPECT_EQ(kit.exit_info.UserLocation(), "Capital City");
  EXPECT_EQ(UserOnLocation(), "Capital City");
  EXPECT_TRUE(kit.exit_info.WantsChat());
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 1);
  // Only the first 12 columns are compared, as the time limit and the location in the record have
  // changed meanwhile.
  EXPECT_EQ(fake.console.RowText(24).substr(0, 12), row24.substr(0, 12));
  // The twenty minutes cost no call time and are no inactivity.
  EXPECT_EQ(kit.keys.InactivityTicks, 0);
  // Polls once more, so that ticks still waiting from the run would show up as minutes taken off
  // the 50.
  kit.call_watch.CallMonitor();
  EXPECT_EQ(kit.exit_info.TimeLimit(), 50);
  EXPECT_EQ(kit.call_watch.MinuteTicks, 0);
}

// The flag set by hand plays an outer run; the inner one must not start the clock again.
TEST_F(ShellTest, FrozenTimeStaysFrozenAfterANestedRun) {
  Start();
  kit.call_watch.TimeFrozen = true;
  RunExternal(kit, "DOOR");
  EXPECT_TRUE(kit.call_watch.TimeFrozen);
}

// "*H" leaves nothing behind, so "*HFAXER *P" becomes "FAXER 1". No "deinit" may be recorded
// before or during the run.
TEST_F(ShellTest, WithStarHTheLinkStaysOpenForTheProgram) {
  Start();
  processes.program = [&](const ProgramRun& run) {
    EXPECT_TRUE(run.keep_link);
    EXPECT_TRUE(link.events.empty());
  };
  RunExternal(kit, "*HFAXER *P");
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].program, "FAXER");
  EXPECT_EQ(processes.runs[0].arguments, Words{"1"});
  EXPECT_EQ(link.events, Words{"init"});  // the port is selected again all the same
}

// The request is in the saved record and is read back after the run, so this passes only if it is
// cleared after loading.
TEST_F(ShellTest, StarHashClearsTheChatRequestTheCallerMadeBefore) {
  record.SetWantsChat(true);
  Start();
  RunExternal(kit, "CHAT *#");
  EXPECT_FALSE(kit.exit_info.WantsChat());
}

// The name splits at its space into "x;touch" and "pwned", and the line then splits at its own
// spaces into two arguments. The shell characters arrive as plain text.
TEST_F(ShellTest, ACallerNameStaysOneArgument) {
  record.SetUserName("x;touch pwned");
  Start();
  RunExternal(kit, "/bin/echo *F$(id) `*L`");
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].program, "/bin/echo");
  EXPECT_EQ(processes.runs[0].arguments, (Words{"x;touch$(id)", "`pwned`"}));
}

// COMSPEC is not set here, so "*C" expands to an empty line. Only the start of a program is
// skipped: the record still goes out and comes back, and the port is closed and opened.
TEST_F(ShellTest, AnEmptyProgramRunsNothingAndTheCallGoesOn) {
  Start();
  kit.exit_info.SetTimeLimit(12);  // saved, and read back
  RunExternal(kit, "*C");
  EXPECT_TRUE(processes.runs.empty());
  EXPECT_EQ(kit.exit_info.TimeLimit(), 12);
  EXPECT_EQ(link.events, (Words{"deinit", "init"}));
  EXPECT_EQ(fake.files.CurrentDirectory(), fake.directory.Path("elsewhere"));
}

// TakeCall makes the call local when the baud rate is 0.
TEST_F(ShellTest, ALocalCallHasNoLinkToHandOver) {
  record.SetBaudRate(0);
  Start();
  RunExternal(kit, "DOOR *B");
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].arguments, Words{"0"});
  EXPECT_TRUE(processes.runs[0].link_descriptors.empty());
  EXPECT_TRUE(link.events.empty());
}

// The door stands in "elsewhere" when the run begins, so the file is found only because the name
// is resolved in node1.
TEST_F(ShellTest, AProgramInADirectoryIsFoundWithoutRegardToCase) {
  fake.directory.WriteFile("node1/Tools/Fixer", "#!/bin/sh\n");
  Start();
  RunExternal(kit, "TOOLS\\FIXER -q");
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].program, fake.directory.Path("node1/Tools/Fixer"));
}

// The change of directory fails before RunProgram is reached, so no run is recorded.
TEST_F(ShellTest, AStartDirectoryThatIsGoneIsFatal) {
  Start();
  kit.state.StartDirectory = fake.directory.Path("gone") + "/";
  EXPECT_EQ(FatalErrorOf([&] { RunExternal(kit, "DOOR"); }), RunError::kPathNotFound);
  EXPECT_TRUE(processes.runs.empty());
}

TEST_F(ShellTest, TheCommandCodeRunsItsCommandWhenTheBbsAllowsIt) {
  Start();
  ConnectCommandCode(kit);
  for (bool allowed : {false, true}) {
    kit.config_ra.SetAllowExecMacro(allowed);
    // The command is collected character by character and runs at the "|". The escape \x18 ends at
    // the T because that is no hex digit; a command starting with A to F would need a split
    // literal.
    for (char ch : std::string("\x18TOOL *N|")) kit.macros.ExpandMacroChar(ch);
    // The count covers both passes, so 1 at the end also shows that the refused pass started
    // nothing.
    EXPECT_EQ(processes.runs.size(), allowed ? 1u : 0u);
  }
  EXPECT_EQ(processes.runs[0].program, "TOOL");
  EXPECT_EQ(processes.runs[0].arguments, Words{"1"});
}

}  // namespace
}  // namespace kevo
