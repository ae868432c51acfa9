// A host's own library with a 64 MiB thread-local block, which no thread here ever uses.
__thread char largeBlock[64 << 20];

char *LargeBlock(void) { return largeBlock; }
