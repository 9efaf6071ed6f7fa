// Placeholder so the helper program links; the helper application replaces it.
int main() { return 0; }
