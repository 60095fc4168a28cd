#include "lauf.h"

int main() { return evolvo::lauf(); }
