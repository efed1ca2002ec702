// The application object (flow arrives with the importer).
#include "app/App.h"
