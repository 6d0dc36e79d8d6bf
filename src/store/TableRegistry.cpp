#include "store/TableRegistry.h"

#include <algorithm>

namespace store {

TableRegistry::~TableRegistry() {
  for (Member* m : members_) m->engineGone();
}

void TableRegistry::add(Member* m) { members_.push_back(m); }

void TableRegistry::remove(Member* m) {
  members_.erase(std::remove(members_.begin(), members_.end(), m), members_.end());
  for (Member* other : members_) other->memberGone(m);
}

void TableRegistry::closeSession(const QString& session) {
  // A copy: closing a component must not change the list, but be safe against it.
  const std::vector<Member*> members = members_;
  for (Member* m : members)
    if (m->sessionOfMember().compare(session, Qt::CaseInsensitive) == 0) m->closeMember();
}

}  // namespace store
