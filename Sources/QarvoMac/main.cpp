// The qarvo program. Until the main window exists it reads its command line and exits.
int main() { return 0; }
