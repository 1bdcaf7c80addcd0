// A DataFile opened through a files port. Not installed.
#pragma once

#include <memory>
#include <string_view>

#include "kevo/data_file.h"
#include "platform/files.h"

namespace kevo {

struct DataFile::Opened {
  std::unique_ptr<File> file;
};

struct DataFileAccess {
  // Opens the existing file for reading, or reading and writing, without a lock.
  static DataFile Open(Files& files, std::string_view name, DataFile::Mode mode);
};

}  // namespace kevo
