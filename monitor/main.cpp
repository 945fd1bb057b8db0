// warmtrace's entry point (placeholder until start-up lands).
int main() { return 0; }
