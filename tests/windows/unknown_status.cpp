// unknown-status.exe: a stand-in for quicklist-off.exe that ends with a
// status that no recipe knows, whatever it is handed.
int main() { return 3; }
