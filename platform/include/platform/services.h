// The Service Control Manager in Win32 form. Service records live in the
// registry (HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\<name>":
// ImagePath, Start, Type, ErrorControl, ObjectName, DisplayName); starting a
// service starts its program detached and records its pid with the pid's
// start time, so that a pid the kernel hands out again is not taken for the
// service; the status comes from that pid.
//
// Services the machine itself provides (its networking: the seed of a new
// registry records them without a program) run while the machine has
// networking: a non-loopback interface that is up. Stopping one marks it
// stopped until it is started again.
#pragma once
#include <cstdint>

#include "platform/base.h"

// An open manager or service: from OpenSCManagerA, OpenServiceA or
// CreateServiceA; CloseServiceHandle closes it.
struct WinServiceHandle;
using SC_HANDLE = WinServiceHandle*;

// Access rights of the manager.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;

// Access rights of a service handle; a call needs the right it names.
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_DELETE = 0x00010000;  // the standard DELETE right
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;

// Service types, start types and error controls, as kept in the record.
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

// Controls.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

// Current states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};

// Errors (the last-error word; ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME and ERROR_FILE_NOT_FOUND are
// used as well).
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_DATABASE_LOCKED = 1055;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

// The manager of this machine: `machine` NULL, "" or this computer's name
// (with or without leading "\\"); `database` NULL or "ServicesActive".
// NULL with ERROR_DATABASE_DOES_NOT_EXIST for another database, with
// ERROR_INVALID_NAME (123) for another machine.
SC_HANDLE OpenSCManagerA(const char* machine, const char* database, DWORD access);
// An existing service (its name in any case). NULL with
// ERROR_SERVICE_DOES_NOT_EXIST.
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* name, DWORD access);
// Records a new service (needs SC_MANAGER_CREATE_SERVICE). `name` must be
// a plain name (no '\' or '/', at most 256 characters); `display` NULL or
// "" takes the name; `binary_path` is the command line that starts it
// (Windows form, the program first, as CreateProcessA takes it);
// `start_name` NULL is "LocalSystem". The load-order group, tag,
// dependencies and password are not kept (`tag_id` is set to 0 when given).
// NULL with ERROR_SERVICE_EXISTS when the name is taken.
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* name, const char* display, DWORD access,
                         DWORD service_type, DWORD start_type, DWORD error_control,
                         const char* binary_path, const char* load_order_group, DWORD* tag_id,
                         const char* dependencies, const char* start_name, const char* password);
// Starts the service's program detached (its own session, standard handles
// on the null device) with `argc` further arguments appended to its command
// line. ERROR_SERVICE_ALREADY_RUNNING, ERROR_SERVICE_DISABLED, or the error
// of CreateProcessA; a service the machine provides cannot start without
// networking (ERROR_SERVICE_DEPENDENCY_FAIL). Start, stop and delete take
// a machine-wide lock, so that two processes never start one service twice;
// ERROR_SERVICE_DATABASE_LOCKED when it cannot be had.
BOOL StartServiceA(SC_HANDLE service, DWORD argc, const char** argv);
// SERVICE_CONTROL_STOP (needs SERVICE_STOP): SIGTERM, up to
// WIN_SERVICE_STOP_WAIT_MS for it to end, then SIGKILL;
// ERROR_SERVICE_NOT_ACTIVE when it does not run. SERVICE_CONTROL_INTERROGATE
// (needs SERVICE_INTERROGATE): the status, or ERROR_SERVICE_NOT_ACTIVE.
// Other controls: ERROR_INVALID_SERVICE_CONTROL. `status` gets the status
// after the control when the call succeeds.
constexpr DWORD WIN_SERVICE_STOP_WAIT_MS = 5000;
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
// The service's status (needs SERVICE_QUERY_STATUS): SERVICE_RUNNING while
// its recorded process lives, else SERVICE_STOPPED.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Removes the record (needs SERVICE_DELETE). A running program is left
// running, as Windows leaves it until it stops.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

// ---- Internal to the platform layer ----

// Records `name` as a service that the machine provides (no program; its
// state follows the machine's networking). Used by the seed of a new store.
BOOL win_service_record_provided(const char* name);

// Test seam: 1 or 0 makes the machine be seen with or without networking
// for the services it provides; -1 looks at the interfaces again.
void win_services_set_test_network(int up);

// Test seam: the routing table the seed of a new store reads (NULL: the
// machine's own, /proc/net/route).
void win_registry_seed_set_route_file(const char* path);
