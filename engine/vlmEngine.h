#pragma once
// The engine module's load and unload, and the platform services of its thread.

namespace vlm {

// Once when the library is loaded, before any other use of the engine: clears the
// process-wide single objects and registers the protocol's messages. Creates no thread,
// hook or window.
void InitializeEngineModule() noexcept;
// Once when the library is unloaded: frees the single objects the engine owns.
void FinalizeEngineModule() noexcept;
// False while code of this engine copy can still be called without any COM object of the
// library alive: a pass-through block parked below a foreign subclass procedure jumps into
// the library, and parked blocks live as long as the process.
bool CanUnloadEngineModule() noexcept;

// GDI+ for the process, then OLE for the calling thread.
void StartupPaneEngine() noexcept;
// Undoes exactly what StartupPaneEngine started: OLE first, then GDI+.
void ShutdownPaneEngine() noexcept;

}  // namespace vlm
