#include "tools/snoop/node_list.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "platform/clock.h"
#include "platform/console/snoop_channel.h"
#include "tools/bbs/field_text.h"
#include "tools/snoop/door_sockets.h"

namespace kevo {
namespace {

// A door asked who is on, and what it has answered so far.
struct Asked {
  DoorSocket socket;
  int fd = -1;
  std::string answer;
  bool ended = false;
};

// Takes in what the door sent; true while more may come.
bool TakeAnswer(Asked& asked) {
  char chunk[1024];
  const ssize_t got = ::recv(asked.fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (got > 0) {
    asked.answer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// Waits until every door has answered and closed, or the time is up.
void GatherAnswers(std::vector<Asked>& doors, Clock& clock) {
  const std::int64_t deadline = clock.MonotonicMilliseconds() + kAnswerMilliseconds;
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Asked*> of;
    for (Asked& asked : doors) {
      if (asked.ended) continue;
      waiting.push_back({asked.fd, POLLIN, 0});
      of.push_back(&asked);
    }
    const std::int64_t left = deadline - clock.MonotonicMilliseconds();
    if (waiting.empty() || left <= 0) return;
    if (::poll(waiting.data(), waiting.size(), static_cast<int>(left)) <= 0) continue;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents != 0 && !TakeAnswer(*of[i])) of[i]->ended = true;
    }
  }
}

// The characters of UTF-8 text, not its bytes.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
}

// A row of the list: node, BBS, caller, what the caller does.
using ListRow = std::array<std::string, 4>;

// The list with each of the first three columns as wide as its widest text; what the caller does
// goes on over lines of its own in its column where it is too long for the line.
std::string ListText(const std::vector<ListRow>& rows) {
  std::array<std::size_t, 3> widths{};
  for (const ListRow& row : rows) {
    for (std::size_t column = 0; column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], Columns(row[column]) + 1);
    }
  }
  const std::size_t indent = widths[0] + widths[1] + widths[2];
  std::string text;
  for (const ListRow& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < widths.size(); ++column) {
      line += row[column] + std::string(widths[column] - Columns(row[column]), ' ');
    }
    text += WrapText(line + row[3], kConsoleColumns, indent);
  }
  return text;
}

}  // namespace

int ListNodes(const Environment& environment, Clock& clock, std::FILE* out, std::FILE* err) {
  ValueOrReason<DoorSockets> run = DoorSockets::Open(environment);
  if (!run) {
    std::fprintf(err, "kevo-snoop: %s\n", run.reason().c_str());
    return 1;
  }
  std::vector<Asked> doors;
  auto close_all = [&doors] {
    for (Asked& asked : doors) ::close(asked.fd);
  };
  for (DoorSocket& socket : run->Sockets()) {
    ValueOrReason<std::optional<int>> connected = run->Connect(socket);
    if (!connected) {
      close_all();
      std::fprintf(err, "kevo-snoop: %s\n", connected.reason().c_str());
      return 1;
    }
    if (!*connected) continue;  // a dead door's socket
    doors.push_back({std::move(socket), **connected, {}, false});
    const std::string_view hello = kInfoHello;
    if (::send(doors.back().fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) {
      doors.back().ended = true;
    }
  }
  if (doors.empty()) {
    std::fprintf(out, "No door is running (run directory %s).\n", run->Directory().c_str());
    return 0;
  }
  GatherAnswers(doors, clock);
  close_all();
  std::vector<ListRow> rows = {{"Node", "BBS", "Caller", "Doing"}};
  for (const Asked& asked : doors) {
    const std::optional<NodeActivity> activity = DecodeNodeActivity(asked.answer);
    rows.push_back({std::to_string(asked.socket.name.node), asked.socket.name.installation,
                    activity ? EscapeText(activity->caller) : "",
                    activity ? EscapeText(activity->doing) : "(the door does not answer)"});
  }
  std::fputs(ListText(rows).c_str(), out);
  return 0;
}

}  // namespace kevo
