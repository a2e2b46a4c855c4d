#include "uci/uci.h"

int main() { uci_main(); }
