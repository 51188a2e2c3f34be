// A program of one library's link line; what it needs is read from the file, not run.
int main() { return 0; }
