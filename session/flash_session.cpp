/*
 * Reads the language index at each call, so a change affects later messages.
 */
#include "session/flash_session.h"

std::string FlashSession::Msg(MessageId id) const { return LookupMessage(id, Ctx.LanguageIndex); }
