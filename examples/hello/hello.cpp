// hello: the smallest door on KEVO. A BBS starts it with the path of the drop file it wrote
// (hello /bbs/node1/door32.sys); `hello --local` tries it at this terminal without a BBS.
#include <kevo/door.h>

#include <chrono>
#include <optional>
#include <string>

int main(int argc, char** argv) {
  kevo::Door door(argc, argv, {.name = "hello", .version = "1.0"});
  door.Clear();
  door.Print("`A14:Hello, {}!`A7: You have {} minutes left, on node {}.\r\n\r\n",
             door.Caller().name, door.MinutesLeft(), door.Node());
  door.Write("What is your favourite colour? ");
  const std::optional<std::string> colour =
      door.ReadLine({.max_length = 20, .timeout = std::chrono::seconds(60)});
  if (colour && !colour->empty()) door.Print("`A11:{}`A7: is a fine colour.\r\n", *colour);
  if (door.YesNo("Shall I wave goodbye?")) door.WriteLine("`A10:Goodbye!`A7:");
  door.Pause();
}
