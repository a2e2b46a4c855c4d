// SPDX-License-Identifier: GPL-3.0-or-later
// The checks a file passes before it is handed to an outside reader: the
// bitbase library before the loader maps it, a table file before the
// tablebase library opens it.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "egdb/endgame_positions.h"
#include "egdb/shared_object.h"
#include "egdb/tb_files.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quarvel-file-checks-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
  }
  void TearDown() override { std::system(("rm -rf " + directory).c_str()); }

  // Writes the bytes to a file of the directory and returns it open.
  int written(const std::string &bytes) {
    std::string file = directory + "/file" + std::to_string(++files);
    std::ofstream(file, std::ios::binary) << bytes;
    return open(file.c_str(), O_RDONLY);
  }
  bool library_sound(const std::string &bytes) {
    int fd = written(bytes);
    bool sound = egbb_shared_object_sound(fd);
    close(fd);
    return sound;
  }
  bool table_sound(const std::string &bytes) {
    int fd = written(bytes);
    bool sound = tb_files_header_sound(fd);
    close(fd);
    return sound;
  }

  std::string directory;
  int files = 0;
};

// A file the check must refuse, and what is wrong with it.
struct Refused {
  const char *what;
  std::string bytes;
};

template <typename T>
std::string patched(std::string bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

TEST_F(FileChecks, OnlyAWholeLibraryForThisMachineIsLoaded) {
  const std::string library = read_file(std::string(QUARVEL_BUILD_DIR) + "/egbbso64.so");
  ASSERT_GT(library.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, library.data(), sizeof header);
  // The section table lies beyond every segment: cut inside it, the segments are whole.
  ASSERT_GT(header.e_shnum, 1);
  std::size_t in_section_table = header.e_shoff + header.e_shentsize;
  ASSERT_LT(in_section_table, library.size());
  EXPECT_TRUE(library_sound(library));
  EXPECT_TRUE(library_sound(library + std::string(100, '\0')));
  const Refused refused[] = {
      {"empty", ""},
      {"the first half", library.substr(0, library.size() / 2)},
      {"all but the last byte", library.substr(0, library.size() - 1)},
      {"cut inside the section table", library.substr(0, in_section_table)},
      {"the header alone", library.substr(0, sizeof header)},
      {"32-bit", patched<unsigned char>(library, EI_CLASS, ELFCLASS32)},
      {"big-endian", patched<unsigned char>(library, EI_DATA, ELFDATA2MSB)},
      {"another processor", patched<Elf64_Half>(library, offsetof(Elf64_Ehdr, e_machine), EM_386)},
      {"an executable", patched<Elf64_Half>(library, offsetof(Elf64_Ehdr, e_type), ET_EXEC)},
      {"a segment table past the end", patched<Elf64_Off>(library, offsetof(Elf64_Ehdr, e_phoff), library.size())},
      {"no ELF magic", patched<unsigned char>(library, 0, 0)},
      {"zeros", std::string(library.size(), '\0')},
  };
  for (const Refused &r : refused) EXPECT_FALSE(library_sound(r.bytes)) << r.what;
}

// The block index of a table: 32-bit file offsets after a 40-byte header, the
// first one the end of the index itself.
constexpr std::size_t INDEX = 40;

uint32_t entry(const std::string &table, int i) {
  uint32_t value;
  std::memcpy(&value, table.data() + INDEX + 4 * i, 4);
  return value;
}

TEST_F(FileChecks, OnlyTablesWithASoundBlockIndexAreHandedOn) {
  for (const char *name : {"kqk", "krk", "kbk", "knk", "kpk"}) {
    std::string table = read_file(std::string(PACKAGED_TABLES) + "/" + name + ".gtb.cp4");
    ASSERT_GT(table.size(), 100u) << name;
    EXPECT_TRUE(table_sound(table)) << name;
  }
  const std::string table = read_file(std::string(PACKAGED_TABLES) + "/kqk.gtb.cp4");
  uint32_t index_end = entry(table, 0);
  ASSERT_EQ(index_end, 60u);  // four blocks
  EXPECT_TRUE(table_sound(table + std::string(64, '\0')));
  const Refused refused[] = {
      {"empty", ""},
      {"zeros", std::string(table.size(), '\0')},
      {"the header alone", table.substr(0, INDEX)},
      {"cut inside the index", table.substr(0, index_end - 2)},
      {"cut before the last block ends", table.substr(0, table.size() - 1)},
      {"the first half", table.substr(0, table.size() / 2)},
      {"an index ending past the file", patched<uint32_t>(table, INDEX, table.size() + 4)},
      {"an index ending inside an entry", patched<uint32_t>(table, INDEX, index_end - 1)},
      {"an index of one entry", patched<uint32_t>(table, INDEX, INDEX + 4)},
      {"blocks out of order", patched<uint32_t>(table, INDEX + 8, entry(table, 1) - 1)},
      {"an empty block", patched<uint32_t>(table, INDEX + 8, entry(table, 1))},
  };
  for (const Refused &r : refused) EXPECT_FALSE(table_sound(r.bytes)) << r.what;
}

// What is not a regular file is refused at once, without waiting on it or reading it.
TEST_F(FileChecks, TablesThatAreNoFilesAreRefusedWithoutBlocking) {
  const std::string fifo = directory + "/kqk.gtb.cp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_LT(tb_files_open_table(fifo), 0);
  for (const char *device : {"/dev/zero", "/dev/urandom"}) {
    std::string link = directory + "/krk.gtb.cp4";
    unlink(link.c_str());
    ASSERT_EQ(symlink(device, link.c_str()), 0);
    EXPECT_LT(tb_files_open_table(link), 0) << device;
  }
  EXPECT_LT(tb_files_open_table(directory), 0);
  int fd = tb_files_open_table(std::string(PACKAGED_TABLES) + "/kqk.gtb.cp4");
  EXPECT_GE(fd, 0);
  close(fd);
}

}  // namespace
