/*
 * Hands the command line to application::Run, whose result is the exit status.
 */
#include "application/startup.hpp"

int main(int argc, char** argv) { return application::Run(argc, argv); }
