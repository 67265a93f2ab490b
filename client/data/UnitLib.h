#pragma once
// Ownership rule of the client records: a user who is neither an administrator
// nor allowed to change other owners' clients may change or delete only his own
// clients, the shared owner's clients, and their detail rows.

#include <QString>

class TClientDataSet;

// Clients owned by this user id may be changed and deleted by every user.
inline constexpr const char *kSharedOwnerId = "147";

// Called first by the before-post and before-delete handlers of a detail dataset
// (contacts, follow-ups, sales) with the owner id of the current client. Refused:
// the dataset's pending change is cancelled, the message is shown and EAbort
// ends the handler (and the post or delete in progress).
void CheckOwner(TClientDataSet *DataSet, const QString &OwnerID);

// The same check on a client row, with the owner from its UUID field.
void CheckClientOwner(TClientDataSet *DataSet);
