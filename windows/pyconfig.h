/* The platform configuration of CPython 3.12 as the Windows x64 release
   build has it, for building extension modules for that interpreter with a
   cross compiler. The rest of the 3.12 headers are the same on every
   platform; this file holds only what differs: the Windows defines, the
   sizes of the LLP64 data model and the features of the MSVC-built core.
   check_sizes.hpp holds the compiler to these facts. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

/* The interpreter is a Windows x64 program in python312.dll. */
#define MS_WIN32
#define MS_WIN64
#define MS_WINDOWS
#define NT_THREADS
#define WITH_THREAD
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* A release build: never the debug interpreter's ABI. */
#ifdef Py_DEBUG
#error "the host runs the release interpreter"
#endif

/* LLP64: long stays 32 bits, wchar_t is UTF-16. */
#define SIZEOF__BOOL 1
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_UINTPTR_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF_PID_T SIZEOF_INT
#define ALIGNOF_MAX_ALIGN_T 8
#define HAVE_LONG_LONG 1
#define DOUBLE_IS_LITTLE_ENDIAN_IEEE754 1
#define PYLONG_BITS_IN_DIGIT 30

/* What the core was built with. */
#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1

/* Headers that Windows has. */
#define HAVE_STDDEF_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_WCHAR_H 1
#define HAVE_USABLE_WCHAR_T 1

#endif /* Py_CONFIG_H */
