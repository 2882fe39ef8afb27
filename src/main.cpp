/*
 * The program's entry point hands its arguments to vantile::run and exits with whatever status
 * that returns.
 */
#include "startup.hpp"

int main(int argc, char** argv) { return vantile::run(argc, argv); }
