// Writes its working folder and each argument, one a line, to the file named
// by the first argument. With "--hang" as the second it then blocks until
// it is killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 64;
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 65;
    char cwd[4096];
    std::fprintf(out, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    if (argc > 2 && std::strcmp(argv[2], "--hang") == 0)
        for (;;)
            pause();
    return 0;
}
