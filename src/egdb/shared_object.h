// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file can be handed to the run-time loader without harm.
#pragma once

// True when the open file is a shared object for this machine (64-bit,
// little-endian, this processor) whose program segments and section table all
// lie within the file. The loader maps the segments as the headers name them,
// so a cut-off library would fault on the first touch of a missing page.
bool egbb_shared_object_sound(int fd);
