#include <cstdio>

int main(int, char**)
{
    std::printf("orvex-player: nothing to run yet\n");
    return 0;
}
