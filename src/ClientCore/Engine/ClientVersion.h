// The version of the engine that the client reports, as a literal so that texts can embed it.
#pragma once

#define QEL_CLIENT_VERSION "2.1.9.8"
