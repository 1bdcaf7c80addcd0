// A door's file read and written in place, opened as the door kit opens the BBS's own files: the
// name may be a DOS path ('\' or '/' between names, "X:" for the directory that the variable
// KEVO_DRIVE_X names) and each of its names is found without regard to case; only regular files
// open (a FIFO or a device is refused at once), and no lock is taken, so other nodes may read and
// write the file meanwhile. For a file that several nodes change, SharedFile is the safe way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

namespace kevo {

class DataFile {
 public:
  enum class Mode { kRead, kReadWrite };  // the file must exist

  DataFile();  // a file that is not open
  ~DataFile();
  DataFile(DataFile&&) noexcept;
  DataFile& operator=(DataFile&&) noexcept;

  bool IsOpen() const;
  // Why the file did not open; nothing when it did.
  std::error_code OpenError() const;

  // Reads up to buffer.size() bytes at the current position into the buffer and says how many;
  // fewer at the end of the file.
  std::size_t Read(std::span<std::uint8_t> buffer, std::error_code& error);
  // Writes all of the bytes at the current position.
  std::error_code Write(std::span<const std::uint8_t> bytes);
  std::error_code Seek(std::int64_t position);
  // Every operation after Close fails.
  std::error_code Close();

  struct Opened;  // the kit's open file

 private:
  friend struct DataFileAccess;
  std::unique_ptr<Opened> opened_;
  std::error_code open_error_;
};

}  // namespace kevo
