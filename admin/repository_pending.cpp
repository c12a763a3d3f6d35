// Repository getters whose stores and services this library does not build yet. Each answers
// null with RL1362 naming it as the last error (logged at level 5); none touches the database. A
// store or service that is built replaces its row here by its row in repository_stores.cpp.

#include "admin/repository_rows.h"
