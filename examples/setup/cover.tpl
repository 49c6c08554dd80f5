@padC(76,"I N C O M I N G   F A X")
 
   For          @sysopname@ at @bbsname@
 
   Sent by      @remoteid@
   Pages        @numpages@
   Received     @faxdate@ at @faxtime@, in @transfertime@
   Speed        @baudrate@ bps, @faxdensity@
   File         @filename@, @filesize@ bytes
   Status       @faxstatus@
 
@padC(76,"- the fax file is attached to this message -")
