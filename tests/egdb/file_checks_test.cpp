// SPDX-License-Identifier: GPL-3.0-or-later
// The checks a file passes before it is handed to an outside reader: the
// bitbase library before the loader maps it.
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

#include "egdb/shared_object.h"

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

  std::string directory;
  int files = 0;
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
  struct Case {
    const char *what;
    std::string bytes;
  } refused[] = {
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
  for (const Case &c : refused) EXPECT_FALSE(library_sound(c.bytes)) << c.what;
}

}  // namespace
