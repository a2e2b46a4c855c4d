// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/uci.h"

int main() { uci_main(); }
