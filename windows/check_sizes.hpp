// The sizes that windows/pyconfig.h states, held to the compiler of the
// Windows target; the layout of the interpreter's shared structures is
// checked against the Linux build by the generated layout header.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <ctime>

static_assert(sizeof(bool) == SIZEOF__BOOL);
static_assert(sizeof(short) == SIZEOF_SHORT);
static_assert(sizeof(int) == SIZEOF_INT);
static_assert(sizeof(long) == SIZEOF_LONG);
static_assert(sizeof(long long) == SIZEOF_LONG_LONG);
static_assert(sizeof(float) == SIZEOF_FLOAT);
static_assert(sizeof(double) == SIZEOF_DOUBLE);
static_assert(sizeof(void *) == SIZEOF_VOID_P);
static_assert(sizeof(std::size_t) == SIZEOF_SIZE_T);
static_assert(sizeof(std::uintptr_t) == SIZEOF_UINTPTR_T);
static_assert(sizeof(std::time_t) == SIZEOF_TIME_T);
static_assert(sizeof(wchar_t) == SIZEOF_WCHAR_T);
