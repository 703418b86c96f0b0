#pragma once
// stb_image's PNG and Radiance HDR readers for a test program that reads the
// pictures another program wrote: included by one file of the program, each
// of whose functions stays internal to it, and compiled without the project's
// warnings, which its code does not meet.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
