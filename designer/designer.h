// designer: the report designer and engine of kest, one library kept apart
// by subfolder:
//   base/     texts (ReportKitText), the designer's settings, page units and
//             paper sizes, the global start-up and its helpers, tool buttons
//   model/    report elements, fonts, bands and frames
//   engine/   the report object, report files, the run and page composition
//   windows/  the designer frame and its windows
// Every text comes through ReportKitText; every position is in layout
// units (base/units.h). docs/designer.md records the choices.
#pragma once
