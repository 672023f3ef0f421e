// The unit that makes the test executables' shared precompiled header
// (kx_use_test_pch in cmake/KxLibrary.cmake); it has no code of its own.
