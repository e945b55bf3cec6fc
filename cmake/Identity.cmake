# The instrument's identity, in one place: the Linux and Windows builds both read it.
set(CANTORIA_NAME "Cantoria")
set(CANTORIA_VERSION "1.0.0")
set(CANTORIA_MANUFACTURER "Brasswick")
set(CANTORIA_MANUFACTURER_CODE "Bwck")
set(CANTORIA_PLUGIN_CODE "Ffto")
# The maker has no registered domain yet: the reserved .example name keeps the link harmless.
set(CANTORIA_WEBSITE "https://brasswick.example")
set(CANTORIA_EMAIL "support@brasswick.example")
set(CANTORIA_LV2URI "https://brasswick.example/plugins/cantoria")
