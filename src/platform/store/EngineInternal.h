// Engine state shared by the engine and the table components.
#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "platform/store/Engine.h"

namespace store {

// The entry of `dir` named `name` without regard to letter case; `name` when
// there is none. Throws px::EngineError when two entries differ only in case.
QString findEntryIgnoringCase(const QString& dir, const QString& name);

struct Engine::Impl {
  QString suiteDir;
  QString cacheDir;
  std::vector<std::unique_ptr<Session>> sessions;  // front: the default session
  std::vector<std::pair<QString, ParamList>> aliases;
  std::vector<std::pair<QString, ParamList>> drivers;
  ParamList formats;  // optional [FORMATS] section: overrides of the system's date forms
  std::vector<IndexDef> indexes;
  DateFormat fmt;
  std::vector<Table*> tables;  // every component made on this engine

  // A folder or file path as the suite's texts write it, in this machine's terms.
  QString mapPath(const QString& raw) const;
};

}  // namespace store
