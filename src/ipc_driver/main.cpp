// tavrel-ipc: the headless command driver (see app/headless_driver.hpp for its protocol).

#include "app/headless_driver.hpp"

int main(int argc, char** argv) { return tavrel::app::run_headless_driver(argc, argv); }
