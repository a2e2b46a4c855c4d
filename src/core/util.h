// SPDX-License-Identifier: GPL-3.0-or-later
// Small portable utilities shared by every subsystem: the fatal-error path,
// an allocation that cannot fail, line input and text comparisons.
#pragma once

#include <cstddef>
#include <cstdio>

// Largest input line: 65535 characters plus the terminator.
constexpr int LINE_BUFFER_SIZE = 65536;

// Writes the formatted message to standard error and ends the process with status 1.
[[noreturn]] void my_error_exit(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Memory that is always there: a failing allocator is fatal.
void *my_malloc(std::size_t size);
void my_free(void *memory);

// Reads one line of at most 65535 characters into buffer (LINE_BUFFER_SIZE bytes),
// dropping carriage returns and the line feed. False at end of file.
bool my_file_read_line(char *buffer, std::FILE *file);

// Opens the file for reading when it is a regular file (or a link to one) and
// returns its descriptor, else -1. Nothing blocks: the file is opened without
// waiting and tested on the descriptor, so a FIFO, a device or a directory put
// at the name is refused. identity, when given, receives the file's device and
// inode numbers.
int my_open_regular_file(const char *name, unsigned long long identity[2] = nullptr);

// Wall clock in milliseconds (monotonic) and processor time of the process in seconds.
double my_wall_seconds();
double my_cpu_seconds();

bool text_same(const char *a, const char *b);
bool text_begins(const char *text, const char *prefix);
bool text_same_nocase(const char *a, const char *b);
