#include "audio/alsa_pcm_listing.h"

CAlsaPcmListingOff::CAlsaPcmListingOff() {
  // Held, the tree outlives a reload of the configuration in between, which
  // would put a new tree in its place.
  if (snd_config_update_ref(&m_top) < 0 || !m_top) {
    m_top = nullptr;
    return;
  }
  if (snd_config_search(m_top, "pcm", &m_pcms) < 0) {
    m_pcms = nullptr;
    return;
  }
  // PortAudio asserts that its list of names is not empty: a definition
  // without a type, which ALSA refuses to open at once, stands in.
  if (snd_config_make_compound(&m_standIn, "unlisted", 0) < 0) {
    m_standIn = nullptr;
    return;
  }
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, m_pcms) m_hidden.push_back(snd_config_iterator_entry(i));
  for (snd_config_t* definition : m_hidden) snd_config_remove(definition);
  if (snd_config_add(m_pcms, m_standIn) < 0) {
    snd_config_delete(m_standIn);
    m_standIn = nullptr;
  }
}

CAlsaPcmListingOff::~CAlsaPcmListingOff() {
  if (m_standIn) snd_config_delete(m_standIn);  // leaves its parent too
  for (snd_config_t* definition : m_hidden) {
    // A configuration hook run by an open meanwhile (the pulse plug-in's
    // "default") may have defined the name anew, from the files: that one stays.
    if (snd_config_add(m_pcms, definition) < 0) snd_config_delete(definition);
  }
  if (m_top) snd_config_unref(m_top);
}
