// Prints the first draw of a freshly seeded generator and what
// std::random_device alone gives; two runs must differ in the first.
#include "engine/delay.h"

#include <cstdio>
#include <random>

int main()
{
    std::random_device device;
    std::printf("%llu %u\n", static_cast<unsigned long long>(make_seeded_generator()()), device());
    return 0;
}
