# cmake -DBUNDLE=<Cantoria.lv2> -DLICENSE=<IRI> -P FixLv2Metadata.cmake
# Corrects what the framework writes into dsp.ttl. Idempotent: running it twice changes nothing.
if(NOT BUNDLE OR NOT LICENSE)
    message(FATAL_ERROR "FixLv2Metadata.cmake needs BUNDLE and LICENSE")
endif()

set(dsp "${BUNDLE}/dsp.ttl")
file(READ "${dsp}" text)
set(original "${text}")

# Parameters have the range atom:Float: their bounds, defaults and scale points must be
# decimals ("1.0"), not integers ("1").
string(REGEX REPLACE "(\t(lv2:default|lv2:minimum|lv2:maximum|rdf:value) -?[0-9]+)([^0-9.eE])" "\\1.0\\3" text "${text}")

# foaf:mbox names a mailbox IRI: mailto:, not a bare address.
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" text "${text}")

# The licence, after the description.
if(NOT text MATCHES "doap:license")
    string(REGEX REPLACE "(\tdoap:description \"[^\"]*\" ;\n)" "\\1\tdoap:license <${LICENSE}> ;\n" text "${text}")
endif()

if(NOT text STREQUAL original)
    file(WRITE "${dsp}" "${text}")
endif()

# The plug-in is a doap:Project (what doap:maintainer and doap:release describe).
file(READ "${dsp}" text)
if(NOT text MATCHES "doap:Project")
    string(REPLACE "\ta lv2:InstrumentPlugin ;\n" "\ta lv2:InstrumentPlugin , doap:Project ;\n" text "${text}")
    file(WRITE "${dsp}" "${text}")
endif()

# ui.ttl: ui:resize is deprecated; ui:noUserResize is a feature, not extension data; and
# opts:interface is extension data (listed there already), not a feature.
set(ui "${BUNDLE}/ui.ttl")
if(EXISTS "${ui}")
    file(READ "${ui}" text)
    set(original "${text}")
    string(REPLACE "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\topts:interface ;\n" text "${text}")
    string(REPLACE "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ,\n\t\tui:noUserResize ;\n" text "${text}")
    if(NOT text STREQUAL original)
        file(WRITE "${ui}" "${text}")
    endif()
endif()

# manifest.ttl: the preset's state names the framework's program property, which nothing defines.
set(manifest "${BUNDLE}/manifest.ttl")
file(READ "${manifest}" text)
string(REGEX MATCH "<([^<>]+:Program)>" program "${text}")
if(program AND NOT text MATCHES "rdfs:label \"Program number\"")
    file(APPEND "${manifest}"
         "${program}\n"
         "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
         "\trdfs:label \"Program number\" ;\n"
         "\trdfs:range xsd:int .\n")
endif()
