// The table components made on one engine. The engine reaches them only
// through this list: it closes a session's tables when the session is switched
// off and lets every table go when it ends; a component that goes away tells
// the others, so that none keeps it as its master.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include <QString>
#include <vector>

namespace store {

class TableRegistry {
 public:
  // What the registry asks of a component.
  class Member {
   public:
    virtual QString sessionOfMember() const = 0;
    virtual void closeMember() = 0;
    // The engine ends: the component must not call it again.
    virtual void engineGone() = 0;
    // Another component goes away.
    virtual void memberGone(const Member* gone) = 0;

   protected:
    ~Member() = default;
  };

  TableRegistry() = default;
  ~TableRegistry();
  TableRegistry(const TableRegistry&) = delete;
  TableRegistry& operator=(const TableRegistry&) = delete;

  void add(Member* m);
  // Takes `m` out and tells the others it went.
  void remove(Member* m);
  // Closes the components of this session ("" = the default one; letter case ignored).
  void closeSession(const QString& session);

 private:
  std::vector<Member*> members_;
};

}  // namespace store
