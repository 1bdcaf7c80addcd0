// Any bytes as an item datafile: the reader never crashes or reads outside the file, and it
// changes nothing but NextItem, which it leaves below ItemCount; when it ends the program
// instead, the file is as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/item_reader.h"
#include "common/program_end.h"
#include "platform/files.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/temp_directory.h"

namespace {

class SilentEnds : public kevo::ItemReaderEnds {
 public:
  void WriteLine(std::string_view) override {}
  void Unusable(std::string_view, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kevo::TempDirectory temp;
  kevo::FakeEnvironment environment;
  kevo::PosixFiles files(environment);
  SilentEnds ends;
  const std::string before(reinterpret_cast<const char*>(data), size);
  temp.WriteFile("ITEMS.BM", before);
  bool returned = true;
  kevo::NextItemRead item;
  try {
    item = kevo::ReadNextItem(files, temp.Path("ITEMS.BM"), ends);
  } catch (const kevo::ProgramEnd& end) {
    if (end.code != 0) std::abort();
    returned = false;
  }
  std::string after = temp.ReadFile("ITEMS.BM");
  if (!returned) {
    if (after != before) std::abort();
    return 0;
  }
  if (after.size() != before.size() || item.Question.size() > 255 || item.Answer.size() > 255) {
    std::abort();
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i != 88 && i != 89 && after[i] != before[i]) std::abort();
  }
  if (item.Header.NextItem() >= item.Header.ItemCount()) std::abort();
  return 0;
}
