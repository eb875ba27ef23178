// Keeps the qdutil library non-empty while its sources arrive.
namespace qd { int app_library_anchor = 0; }
