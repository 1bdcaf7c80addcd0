// A Kit on fake ports with a small BBS installation in its temporary directory: a start (node)
// directory and a system directory, the door's output recorded, and the program's ends caught.
// Files are written with the record layouts that the kit reads them with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/program_end.h"
#include "kit/call/record_field.h"
#include "kit/io/output_sink.h"
#include "kit/kit.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/program_ends.h"
#include "tests/fakes/recorded_output.h"

namespace kevo {

template <std::size_t N>
std::string ImageBytes(const RecordImage<N>& record) {
  ByteView bytes = record.Bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class BbsFixture : public ::testing::Test {
 protected:
  BbsFixture() {
    fake.directory.MakeDirectory("node1");
    fake.directory.MakeDirectory("ra");
    kit.state.StartDirectory = fake.directory.Path("node1") + "/";
    kit.state.SystemDirectory = fake.directory.Path("ra") + "/";
    kit.standard_output = &output;
    saved_directory_ = fake.files.CurrentDirectory();
  }
  ~BbsFixture() override { fake.files.ChangeDirectory(saved_directory_); }

  // A file of the start (node) directory or of the system directory.
  void WriteStart(std::string_view name, std::string_view bytes) {
    fake.directory.WriteFile("node1/" + std::string(name), bytes);
  }
  void WriteSystem(std::string_view name, std::string_view bytes) {
    fake.directory.WriteFile("ra/" + std::string(name), bytes);
  }
  std::string ReadStart(std::string_view name) {
    return fake.directory.ReadFile("node1/" + std::string(name));
  }
  std::string ReadSystem(std::string_view name) {
    return fake.directory.ReadFile("ra/" + std::string(name));
  }
  // The process's current directory, as the BBS leaves it when it starts a door.
  void EnterStartDirectory() { ASSERT_EQ(fake.files.ChangeDirectory(kit.state.StartDirectory), 0); }

  FakeKit fake;
  Kit& kit = fake.kit;
  RecordedOutput output;

 private:
  std::string saved_directory_;
};

}  // namespace kevo
