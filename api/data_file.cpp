/*
 * Opens a door's file through a files port and hands each operation to the port's file, whose
 * error numbers come back as std::error_code. Open leaves a DataFile with either the file in
 * opened_ or the reason in open_error_. One without opened_, whether default-made, moved from or
 * not opened, answers reads, writes, seeks and closes with bad_file_descriptor.
 */
#include <system_error>

#include "api/data_file_access.h"

namespace kevo {
namespace {

std::error_code ErrorOf(FileError error) {
  // Zero becomes the empty code, which tests false; another number counts as an errno value, so 2
  // equals std::errc::no_such_file_or_directory.
  return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

}  // namespace

DataFile DataFileAccess::Open(Files& files, std::string_view name, DataFile::Mode mode) {
  const Access access = mode == DataFile::Mode::kRead ? Access::kRead : Access::kReadWrite;
  OpenResult opened = files.Open(name, OpenMode{access, Share::kCompatibility});
  DataFile file;
  if (opened.ok()) {
    file.opened_ = std::make_unique<DataFile::Opened>(DataFile::Opened{std::move(opened.file)});
  } else {
    file.open_error_ = ErrorOf(opened.error);
  }
  return file;
}

// Defaulted here, not in the header, because unique_ptr can destroy Opened only where that type is
// complete.
DataFile::DataFile() = default;
DataFile::~DataFile() = default;
DataFile::DataFile(DataFile&&) noexcept = default;
DataFile& DataFile::operator=(DataFile&&) noexcept = default;

bool DataFile::IsOpen() const {
  return opened_ != nullptr;
}

std::error_code DataFile::OpenError() const {
  return open_error_;
}

std::size_t DataFile::Read(std::span<std::uint8_t> buffer, std::error_code& error) {
  if (!opened_) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return 0;
  }
  const IoResult result = opened_->file->Read(buffer);
  error = ErrorOf(result.error);
  return result.count;
}

std::error_code DataFile::Write(std::span<const std::uint8_t> bytes) {
  if (!opened_) return std::make_error_code(std::errc::bad_file_descriptor);
  return ErrorOf(opened_->file->Write(bytes).error);
}

std::error_code DataFile::Seek(std::int64_t position) {
  if (!opened_) return std::make_error_code(std::errc::bad_file_descriptor);
  return ErrorOf(opened_->file->Seek(position));
}

std::error_code DataFile::Close() {
  if (!opened_) return std::make_error_code(std::errc::bad_file_descriptor);
  return ErrorOf(opened_->file->Close());
}

}  // namespace kevo
