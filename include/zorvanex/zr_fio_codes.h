#ifndef ZORVANEX_ZR_FIO_CODES_H_
#define ZORVANEX_ZR_FIO_CODES_H_

#include "zorvanex/zr_export.h"

/* Result codes of the library's file operations. writeRepositorySchemaInfo returns one of these
   when it cannot open its report file; 0 always means success. */
enum ZrFioCode {
  ZR_FIO_OK = 0,
  /* Empty path, a path holding a NUL byte, or a file handle that is not open. */
  ZR_FIO_INVALID_ARGUMENT = 1,
  /* Permission denied, or the file system is read-only. */
  ZR_FIO_ACCESS_DENIED = 2,
  /* The file, or a folder on its path, does not exist. */
  ZR_FIO_NOT_FOUND = 3,
  /* A component of the path is a file where a folder is needed. */
  ZR_FIO_NOT_A_DIRECTORY = 4,
  /* The path names a folder where a file is needed. */
  ZR_FIO_IS_A_DIRECTORY = 5,
  /* The device or the user's quota is full, or the file grew too large. */
  ZR_FIO_NO_SPACE = 6,
  /* The process or the system has too many open files. */
  ZR_FIO_TOO_MANY_OPEN_FILES = 7,
  /* Not enough memory. */
  ZR_FIO_NO_MEMORY = 8,
  /* The device reported an input/output error. */
  ZR_FIO_IO_ERROR = 9,
  /* The path, or one of its names, is too long. */
  ZR_FIO_PATH_TOO_LONG = 10,
  /* A rename would move the file to another file system. */
  ZR_FIO_CROSS_DEVICE = 11,
  /* The file or the device is busy. */
  ZR_FIO_BUSY = 12,
  /* The target already exists (or is a folder that is not empty). */
  ZR_FIO_EXISTS = 13,
  /* Too many symbolic links on the path. */
  ZR_FIO_SYMLINK_LOOP = 14,
  /* The path names a pipe, a device or a socket where a regular file is needed. */
  ZR_FIO_NOT_REGULAR = 15,
  /* Another process holds the lock and did not release it in time. */
  ZR_FIO_LOCK_TIMEOUT = 16,
  /* Any other failure of the operating system. */
  ZR_FIO_OTHER = 99
};

#endif /* ZORVANEX_ZR_FIO_CODES_H_ */
