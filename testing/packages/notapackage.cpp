// A library with no package entry points.
extern "C" int not_a_package_marker() { return 42; }
